<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>MainActions</name>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>手机导入</source>
        <translation>Phone Import</translation>
    </message>
    <message>
        <source>QUENDA导入</source>
        <translation>QUENDA Import</translation>
    </message>
    <message>
        <source>无线导入</source>
        <translation>Wireless Import</translation>
    </message>
    <message>
        <source>有线导入</source>
        <translation>Wired Import</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>新建工程1</source>
        <translation>New Project</translation>
    </message>
    <message>
        <source>打开工程</source>
        <translation>Open Project</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open Containing Folder</translation>
    </message>
    <message>
        <source>打开最近工程</source>
        <translation>Recent Projects</translation>
    </message>
    <message>
        <source>无记录</source>
        <translation>No Records</translation>
    </message>
    <message>
        <source>清空历史记录</source>
        <translation>Clear History</translation>
    </message>
    <message>
        <source>保存工程</source>
        <translation>Save Project</translation>
    </message>
    <message>
        <source>导入模型</source>
        <translation>Import Model</translation>
    </message>
    <message>
        <source>保存扫描设置参数</source>
        <translation>Save Scan Settings</translation>
    </message>
    <message>
        <source>导入扫描设置参数</source>
        <translation>Import Scan Settings</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>缩放至视图大小</source>
        <translation>Fit to View</translation>
    </message>
    <message>
        <source>初始姿态</source>
        <translation>Initial Pose</translation>
    </message>
    <message>
        <source>透视图</source>
        <translation>Perspective</translation>
    </message>
    <message>
        <source>正交视图</source>
        <translation>Orthographic</translation>
    </message>
    <message>
        <source>显示包围盒</source>
        <translation>Show Bounding Box</translation>
    </message>
    <message>
        <source>显示轨迹球</source>
        <translation>Show Trackball</translation>
    </message>
    <message>
        <source>网格可见</source>
        <translation>Show Grid</translation>
    </message>
    <message>
        <source>显示拍照位置</source>
        <translation>Show Capture Positions</translation>
    </message>
    <message>
        <source>模型背面显示</source>
        <translation>Model Back Face</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>透明色</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>模型渲染模式</source>
        <translation>Model Render Mode</translation>
    </message>
    <message>
        <source>面片渲染</source>
        <translation>Facets</translation>
    </message>
    <message>
        <source>线框渲染</source>
        <translation>Wireframe</translation>
    </message>
    <message>
        <source>面片线框渲染</source>
        <translation>Facets and Wireframe</translation>
    </message>
    <message>
        <source>模型材质属性</source>
        <translation>Model Material</translation>
    </message>
    <message>
        <source>启用穿透选择</source>
        <translation>Enable Select-Through</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full Window</translation>
    </message>
    <message>
        <source>仅模型</source>
        <translation>Model Only</translation>
    </message>
    <message>
        <source>光源</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>配件</source>
        <translation>Accessories</translation>
    </message>
    <message>
        <source>双轴转台</source>
        <translation>Dual-Axis Turntable</translation>
    </message>
    <message>
        <source>连接 </source>
        <translation>Connect </translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>查看使用教程</source>
        <translation>View Tutorial</translation>
    </message>
    <message>
        <source>大转台</source>
        <translation>Large Turntable</translation>
    </message>
    <message>
        <source>手持稳定器</source>
        <translation>Hand-held Stabiliser</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>用户手册</source>
        <translation>User Manual</translation>
    </message>
    <message>
        <source>视频教学</source>
        <translation>Video Tutorials</translation>
    </message>
    <message>
        <source>首次使用教程</source>
        <translation>First-Use Tutorial</translation>
    </message>
    <message>
        <source>在线支持</source>
        <translation>Online Support</translation>
    </message>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>官方论坛</source>
        <translation>Official Forum</translation>
    </message>
    <message>
        <source>关于 Nalo Scan</source>
        <translation>About Nalo Scan</translation>
    </message>
    <message>
        <source>移动选择</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>矩形选择</source>
        <translation>Rectangle Select</translation>
    </message>
    <message>
        <source>多边形选择</source>
        <translation>Polygon Select</translation>
    </message>
    <message>
        <source>套索选择</source>
        <translation>Lasso Select</translation>
    </message>
    <message>
        <source>连通域选择</source>
        <translation>Connected Select</translation>
    </message>
    <message>
        <source>裁剪</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert Selection</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>穿透选择</source>
        <translation>Select Through</translation>
    </message>
    <message>
        <source>局部平滑1</source>
        <translation>Local Smoothing</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>全局标记点库</source>
        <translation>Global Markers</translation>
    </message>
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
    <message>
        <source>合并模型</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>导出模型</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>全部模型</source>
        <translation>All Models</translation>
    </message>
    <message>
        <source>点云模型</source>
        <translation>Point Cloud Model</translation>
    </message>
    <message>
        <source>网格模型</source>
        <translation>Mesh Model</translation>
    </message>
    <message>
        <source>贴图模型</source>
        <translation>Textured Model</translation>
    </message>
</context>
<context>
    <name>NlEditPanel</name>
    <message>
        <source>模型编辑</source>
        <translation>Model Editing</translation>
    </message>
    <message>
        <source>编辑功能将在此处显示</source>
        <translation>The editing functions will be shown here</translation>
    </message>
</context>
</TS>
