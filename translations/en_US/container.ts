<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ASGLWidgetContainer</name>
    <message>
        <source>模型</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>近景</source>
        <translation>Near</translation>
    </message>
    <message>
        <source>远景</source>
        <translation>Far</translation>
    </message>
    <message>
        <source>点击可切换为近景相机</source>
        <translation>Click to switch to the near camera</translation>
    </message>
    <message>
        <source>点击可切换为远景相机</source>
        <translation>Click to switch to the far camera</translation>
    </message>
    <message>
        <source>显示/隐藏，双击恢复默认设置</source>
        <translation> show/hide, double-click to restore the default</translation>
    </message>
    <message>
        <source>缩放至视图大小</source>
        <translation>Zoom to Fit</translation>
    </message>
    <message>
        <source>初始姿态</source>
        <translation>Initial Pose</translation>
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
        <source>网格可见</source>
        <translation>Show Grid</translation>
    </message>
    <message>
        <source>模型渲染模式</source>
        <translation>Model Render Mode</translation>
    </message>
    <message>
        <source>面片渲染</source>
        <translation>Faces</translation>
    </message>
    <message>
        <source>线框渲染</source>
        <translation>Wireframe</translation>
    </message>
    <message>
        <source>面片线框渲染</source>
        <translation>Faces and Wireframe</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>连通域选择</source>
        <translation>Select Connected</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert Selection</translation>
    </message>
    <message>
        <source>删除所选内容</source>
        <translation>Delete Selection</translation>
    </message>
    <message>
        <source>关键帧编辑</source>
        <translation>Edit Key Frames</translation>
    </message>
    <message>
        <source>继续扫描</source>
        <translation>Continue Scanning</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>定位模型中心</source>
        <translation>Locate Model Centre</translation>
    </message>
    <message>
        <source>重置定位中心</source>
        <translation>Reset Locating Centre</translation>
    </message>
    <message>
        <source>撤销所有编辑</source>
        <translation>Undo All Edits</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>光源</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>点击拖动图标可调整光照方向，双击图标可恢复至初始方向，点击图标以外的区域可关闭光照调整</source>
        <translation>Drag the icon to change the light direction, double-click it to restore the initial direction, click anywhere else to end light adjustment</translation>
    </message>
</context>
</TS>
