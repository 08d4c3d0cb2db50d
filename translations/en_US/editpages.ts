<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>EditPageBase</name>
    <message>
        <source>使用说明</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>处理中……</source>
        <translation>Processing…</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>检测</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>取消检测</source>
        <translation>Cancel Detection</translation>
    </message>
</context>
<context>
    <name>MeshSmoothPage</name>
    <message>
        <source>平滑</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>平滑成功</source>
        <translation>Smoothing succeeded</translation>
    </message>
    <message>
        <source>平滑失败</source>
        <translation>Smoothing failed</translation>
    </message>
    <message>
        <source>权重</source>
        <translation>Weight</translation>
    </message>
    <message>
        <source>迭代次数</source>
        <translation>Iterations</translation>
    </message>
</context>
<context>
    <name>MeshSharpenPage</name>
    <message>
        <source>锐化</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>锐化成功</source>
        <translation>Sharpening succeeded</translation>
    </message>
    <message>
        <source>锐化失败</source>
        <translation>Sharpening failed</translation>
    </message>
    <message>
        <source>权重</source>
        <translation>Weight</translation>
    </message>
</context>
<context>
    <name>MeshSimplifyPage</name>
    <message>
        <source>网格简化</source>
        <translation>Mesh Simplification</translation>
    </message>
    <message>
        <source>网格简化成功</source>
        <translation>Mesh simplification succeeded</translation>
    </message>
    <message>
        <source>网格简化失败</source>
        <translation>Mesh simplification failed</translation>
    </message>
    <message>
        <source>简化</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>比率</source>
        <translation>Ratio</translation>
    </message>
</context>
<context>
    <name>BlankEditPage</name>
    <message>
        <source>一键处理</source>
        <translation>Quick Edit</translation>
    </message>
    <message>
        <source>点云融合</source>
        <translation>Fusion</translation>
    </message>
    <message>
        <source>孤立项</source>
        <translation>Isolated</translation>
    </message>
    <message>
        <source>重叠检测 1</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>平滑</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>简化</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>构网</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>手动补洞</source>
        <translation>Fill Holes</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>纹理贴图</source>
        <translation>Texture</translation>
    </message>
</context>
</TS>
